#include "operators/scene/engine_operators.h"

#include "document/linking.h"
#include "operators/scene/render_compute_table.h"

namespace {



ParamDescriptor engine_rows[] = {
    row_header("Engine"),
    row_text("Code", TextKind::EngineCode),
    row_end(),
};
OperatorClass engine_class{0x60601, 0, engine_rows, sizeof(EngineParams)};

ParamDescriptor demo_rows[] = {
    row_header("Demo"),
    row_end(),
};
OperatorClass demo_class{0x60602, 0, demo_rows};

}  // namespace

EngineOperator::EngineOperator() : Operator(engine_class) {}
bool EngineOperator::check_inputs() { return inputs_all(*this, CAT_SCENE); }
void EngineOperator::compute() { render_family_evaluate(block); }

DemoOperator::DemoOperator() : Operator(demo_class) {}
bool DemoOperator::check_inputs() { return inputs_all(*this, CAT_ENGINE); }
void DemoOperator::compute() { render_family_evaluate(block); }
