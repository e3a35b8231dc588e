// The operator graph model: Operator, its embedded ParameterBlock, the per-class static
// data (descriptor table, layout string), parameter layout and copying, and display.
//
// An operator keeps two copies of its parameters: the edit area (what the parameter panel
// edits and project files store; float values as 16-bit codes) and the runtime area (what
// its compute reads; the block's `data`). sync_parameters copies the one into the other
// as the class's layout string says. Text rows keep a TextDoc* in their edit slot and the
// compiled value in their runtime slot; spline rows keep a SplineWords* in their runtime
// slot; read and write these pointer slots with slot_pointer / set_slot_pointer.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "document/param_descriptor.h"
#include "document/spline_words.h"

class Operator;
struct TextDoc;
struct TreeCursor;

constexpr int kMaxInputs = 16;
constexpr int kMaxAnimations = 8;
constexpr int kNameSize = 32;  // 31 characters and the terminator

enum Category : uint32_t {
    CAT_SCENE = 1,
    CAT_TEXTURE = 2,
    CAT_MESH = 3,
    CAT_VIDTEX = 4,
    CAT_MATERIAL = 5,
    CAT_ENGINE = 6,
    CAT_ANY = 0xFF0000,  // any category, in the input rules
};

enum OperatorKind : uint32_t { KIND_LOAD = 1, KIND_NOP = 2 };

enum ValidationState : uint8_t {
    STATE_UNVALIDATED = 0,
    STATE_VALID = 1,
    STATE_INVALID = 2,
    STATE_VALIDATING = 3,
};

enum BlockFlags : uint32_t { BLOCK_CHANGED = 1, BLOCK_MARK = 2 };

// Layout string codes: the first byte of every runtime element; other bytes are 0.
enum LayoutCode : uint8_t {
    LC_FLOAT = 0,  // float from a 16-bit code
    LC_BYTE = 1,
    LC_U16 = 2,
    LC_U32 = 3,
    LC_BYTE_PLAIN = 4,
    LC_SKIP1 = 5,  // byte not copied
    LC_SKIP8 = 6,  // eight bytes not copied
    LC_END = 0xFF,
};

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

    Operator& op;
    ParameterBlock* inputs[kMaxInputs] = {};
    int32_t input_count = 0;
    uint32_t type_code = 0;
    uint8_t* data = nullptr;           // runtime area, or null
    const uint8_t* layout = nullptr;   // layout string of `data`, ended by LC_END
    AnimationEntry anims[kMaxAnimations] = {};
    int32_t anim_count = 0;
    uint32_t flags = BLOCK_CHANGED;
};

// Static data of one operator class, declared once beside the class.
struct OperatorClass {
    OperatorClass(uint32_t code, uint32_t k, ParamDescriptor* rows, size_t record_size = 0)
        : type_code(code), kind(k), descriptors(rows), params_size(record_size) {}

    uint32_t type_code;           // initial type code (special operators: category 0)
    uint32_t kind;                // KIND_LOAD, KIND_NOP or 0
    ParamDescriptor* descriptors; // table ended by row_end(), or null
    size_t params_size = 0;       // size of the class's runtime record, 0 when it has none

    // Computed from the table by the first layout_parameters of the class.
    bool laid_out = false;
    int edit_size = 0;
    int runtime_size = 0;
    std::vector<uint8_t> layout;  // runtime_size codes and LC_END
};

struct OperatorDisplay {
    const char* text = nullptr;
    uint32_t colour = 0;
    uint32_t flags = 0;     // bit 0: the operator is not valid
    TextDoc* extra = nullptr;  // a Comment's text
};

class Operator {
public:
    virtual ~Operator();
    Operator(const Operator&) = delete;
    Operator& operator=(const Operator&) = delete;

    void describe(OperatorDisplay& out) const;
    ParameterBlock* get_block() { return &block; }
    // The type's rule on the number and categories of inputs; links the block's inputs.
    virtual bool check_inputs() = 0;
    void serialize_params(TreeCursor cursor);
    // The class's computation, run through the block. Does nothing unless overridden.
    virtual void compute() {}

    OperatorClass& cls;
    char name[kNameSize] = {};
    int32_t x = 0, y = 0, width = 4;
    bool selected = false;
    Operator* inputs[kMaxInputs] = {};
    int32_t input_count = 0;
    uint8_t state = STATE_UNVALIDATED;
    // Length of the longest chain of inputs below a valid operator (itself included), so
    // that evaluation never nests deeper than validation allows.
    int32_t link_depth = 0;
    uint8_t* values = nullptr;  // edit area, or null
    uint32_t kind = 0;
    ParamDescriptor* descriptors = nullptr;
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

protected:
    explicit Operator(OperatorClass& c);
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

// The runtime record of a class, e.g. params<FlatParams>(block).
template <typename T>
T& params(ParameterBlock& block) { return *reinterpret_cast<T*>(block.data); }
template <typename T>
const T& params(const ParameterBlock& block) { return *reinterpret_cast<const T*>(block.data); }

// Computes the rows' runtime fields, sizes the areas, writes every default into the edit
// area and copies it into the runtime area.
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
uint32_t category_colour(uint32_t category);
// The operator a consumer links to: behind any chain of Load and Nop operators.
bool is_forwarding(const Operator& op);
