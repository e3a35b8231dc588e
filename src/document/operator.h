// The operator graph model: Operator, built from its type's row (document/operator_type.h),
// its embedded ParameterBlock, parameter areas and copying, and display.
//
// An operator keeps two copies of its parameters: the edit area (what the parameter panel
// edits and project files store; float values as 16-bit codes) and the runtime area (what
// its compute reads; the block's `data`). sync_parameters copies the one into the other
// as the type's layout string says. Text rows keep a TextDoc* in their edit slot and the
// compiled value in their runtime slot; spline rows keep a SplineWords* in their runtime
// slot; read and write these pointer slots with slot_pointer / set_slot_pointer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "document/operator_type.h"
#include "document/param_descriptor.h"
#include "document/spline_words.h"

class Operator;
struct TextDoc;
struct TreeCursor;

constexpr int kMaxInputs = 16;
constexpr int kMaxAnimations = 8;
constexpr int kNameSize = 32;  // 31 characters and the terminator

enum ValidationState : uint8_t {
    STATE_UNVALIDATED = 0,
    STATE_VALID = 1,
    STATE_INVALID = 2,
    STATE_VALIDATING = 3,
};

enum BlockFlags : uint32_t { BLOCK_CHANGED = 1, BLOCK_MARK = 2 };

inline uint32_t category_of(uint32_t type_code) { return (type_code >> 16) & 0xFF; }
inline uint16_t type_id_of(uint32_t type_code) { return static_cast<uint16_t>(type_code & 0xFFFF); }

struct AnimationEntry {
    uint16_t target = 0;  // byte offset in the runtime area
    uint8_t channel = 0;
    float base = 0.0f;
    float amplitude = 1.0f;
    uint32_t amplitude_code = 1024;  // a 16-bit float code
};

// The part of an operator that evaluation, animation and export work on. Always embedded
// in its operator.
class ParameterBlock {
public:
    explicit ParameterBlock(Operator& owner) : op(owner) {}
    ParameterBlock(const ParameterBlock&) = delete;
    ParameterBlock& operator=(const ParameterBlock&) = delete;

    // Computes the operator's result from its inputs and runtime parameters.
    void compute();

    // What linking reads and writes comes first: the block follows its operator's name, and
    // one cache line holds the name, these and the first two inputs.
    int32_t input_count = 0;
    uint32_t type_code = 0;
    uint32_t flags = BLOCK_CHANGED;
    int32_t anim_count = 0;
    ParameterBlock* inputs[kMaxInputs] = {};
    Operator& op;
    uint8_t* data = nullptr;           // runtime area, or null
    const uint8_t* layout = nullptr;   // layout string of `data`, ended by LC_END
    AnimationEntry anims[kMaxAnimations] = {};
};

struct OperatorDisplay {
    const char* text = nullptr;
    uint32_t colour = 0;
    uint32_t flags = 0;     // bit 0: the operator is not valid; bit 1: a script of it does not compile
    TextDoc* extra = nullptr;  // a Comment's text
};

class alignas(64) Operator {
public:
    // A new operator of the type, its parameters at their defaults.
    explicit Operator(const OperatorType& t);
    ~Operator();
    Operator(const Operator&) = delete;
    Operator& operator=(const Operator&) = delete;
    // Operators live in slots of their own (document/operator_slots.h).
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    void describe(OperatorDisplay& out) const;
    ParameterBlock* get_block() { return &block; }
    void serialize_params(TreeCursor cursor);

    // Relinking a large document waits on memory, so what it touches sits in two cache
    // lines: the first holds the position, kind, state and the first three inputs; the
    // other the name, the block's head and the block's first two inputs (checked in
    // linking.cpp).
    const OperatorType& type;
    int32_t x = 0, y = 0, width = 4;
    int32_t input_count = 0;
    // Length of the longest chain of inputs below a valid operator (itself included), so
    // that evaluation never nests deeper than validation allows.
    int32_t link_depth = 0;
    uint32_t kind = 0;
    uint8_t state = STATE_UNVALIDATED;
    bool selected = false;
    Operator* inputs[kMaxInputs] = {};
    uint8_t* values = nullptr;  // edit area, or null
    const ParamDescriptor* descriptors = nullptr;
    std::unique_ptr<OperatorExtra> extra;  // made by the type's create_extra
    char name[kNameSize] = {};
    ParameterBlock block;

    std::vector<uint8_t> edit_area;
    std::vector<uint8_t> runtime_area;
    std::vector<std::unique_ptr<TextDoc>> texts;      // one per text row
    std::vector<std::unique_ptr<SplineWords>> splines;  // one per spline row
    // How to release the compiled value in the runtime slot at this offset.
    struct CompiledText {
        int block_offset;
        void (*release)(void*);
    };
    std::vector<CompiledText> compiled;

    void set_name(const char* text);  // keeps at most 31 characters
};

// Pointer slots (8 bytes) of text and spline rows.
inline void* slot_pointer(const uint8_t* slot) {
    void* p;
    std::memcpy(&p, slot, sizeof p);
    return p;
}
inline void set_slot_pointer(uint8_t* slot, const void* p) { std::memcpy(slot, &p, sizeof p); }

// The text document of a text row / the spline of a spline row (null if none).
TextDoc* row_text(const Operator& op, const ParamDescriptor& row);
void* row_compiled(const Operator& op, const ParamDescriptor& row);
SplineWords* row_spline(const Operator& op, const ParamDescriptor& row);

// The runtime record of a type, e.g. params<FlatParams>(block).
template <typename T>
T& params(ParameterBlock& block) { return *reinterpret_cast<T*>(block.data); }
template <typename T>
const T& params(const ParameterBlock& block) { return *reinterpret_cast<const T*>(block.data); }

// Sizes the areas as the type's layout says, writes every default into the edit area and
// copies it into the runtime area.
void layout_parameters(Operator& op);
// Copies the edit area into the runtime area as the layout says (float codes decoded);
// sets the changed flag when any copied value differs.
void sync_parameters(Operator& op, ParameterBlock& block);
inline void sync_parameters(Operator& op) { sync_parameters(op, op.block); }

// Compiles (again) a text row that has a compiler, releasing the old value first, and
// sets the changed flag; false when the row has no compiler.
bool compile_text_row(Operator& op, const ParamDescriptor& row);
// Compiles (again) every text row that has a compiler, releasing the old value first, and
// sets the changed flag when there was one.
void compile_text_rows(Operator& op);

// "Blur", ".glow1", ":root" or "<unnamed>"; the text lives until the next call.
const char* display_name(const Operator& op);
// The first script row (Engine or Layer 2D code) whose text is not blank and holds no
// compiled code, or null: its script does not compile (or was never compiled).
const ParamDescriptor* failing_script_row(const Operator& op);
uint32_t category_colour(uint32_t category);
// The operator a consumer links to: behind any chain of Load and Nop operators.
inline bool is_forwarding(const Operator& op) { return (op.kind & (KIND_LOAD | KIND_NOP)) != 0; }
