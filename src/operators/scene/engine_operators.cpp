/*
 * Registers the two engine operator types, Engine with a single engine-code text row and Demo with
 * none, each bound to its compute function; engine_types hands the table out as a span.
 */
#include "operators/scene/engine_operators.h"

#include "operators/scene/engine_compute.h"


namespace {

constexpr ParamDescriptor engine_rows[] = {
    row_header("Engine"),
    row_text("Code", TextKind::EngineCode),
    row_end(),
};

constexpr ParamDescriptor demo_rows[] = {
    row_header("Demo"),
    row_end(),
};

const OperatorType types[] = {
    operator_type<engine_rows, EngineParams>(0x60601, "Engine - E", 4, rule_all(CAT_SCENE), engine_compute),
    operator_type<demo_rows>(0x60602, "Demo - D", 4, rule_all(CAT_ENGINE), demo_compute),
};

}  // namespace

std::span<const OperatorType> engine_types() { return types; }
