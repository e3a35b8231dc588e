// The engine types' rows, declared once: the registry lists them all (operators/registry.h);
// the small player selects those its export uses at compile time (operators/family_rows.h).
#pragma once
#include "operators/scene/engine_compute.h"
#include "operators/scene/engine_operators.h"

namespace engine_family {

inline constexpr ParamDescriptor engine_rows[] = {
    row_header("Engine"),
    row_text("Code", TextKind::EngineCode),
    row_end(),
};

inline constexpr ParamDescriptor demo_rows[] = {
    row_header("Demo"),
    row_end(),
};

inline constexpr OperatorType types[] = {
    operator_type<engine_rows, EngineParams>(0x60601, "Engine - E", 4, rule_all(CAT_SCENE), engine_compute),
    operator_type<demo_rows>(0x60602, "Demo - D", 4, rule_all(CAT_ENGINE), demo_compute),
};

}  // namespace engine_family
