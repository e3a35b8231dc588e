// Engine operators (category 6): Engine runs its compiled script each evaluation, Demo
// sequences Engines. Each class's compute() calls the compute of its operator; until then
// it does nothing. The Engine's code is a pointer slot (slot_pointer): the compiled
// script, null until it compiles.
#pragma once
#include <cstdint>

#include "document/operator.h"

#pragma pack(push, 1)
struct EngineParams { uint8_t code[8]; };
#pragma pack(pop)

class EngineOperator : public Operator {
public:
    EngineOperator();
    bool check_inputs() override;
    void compute() override;
};

class DemoOperator : public Operator {
public:
    DemoOperator();
    bool check_inputs() override;
    void compute() override;
};
