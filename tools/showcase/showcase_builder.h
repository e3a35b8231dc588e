// Building a demo document from trees of operators instead of by hand on the grid: each
// node names its type and inputs; laying a tree out puts every input in the row directly
// above its consumer, side by side, so that linking finds exactly those inputs. A node
// with a global name (":...") is laid out once, as its own tree, and every other use of
// it becomes a Load of that name.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

class Operator;
class OperatorPage;

struct SplineKey {
    float time;
    std::vector<float> values;
};

struct Node {
    std::string type;
    std::string name;
    std::vector<Node*> inputs;
    std::vector<std::function<bool(Operator&)>> setup;

    // Components from `first` of the row labelled `label` (floats, bytes, 16-bit values).
    Node& set(const char* label, std::vector<double> values, int first = 0);
    Node& text(const char* label, const std::string& text);
    // The runtime value becomes channel × amplitude + its edited value.
    Node& animate(const char* label, int component, int channel, double amplitude);
    Node& spline(int params, std::vector<SplineKey> keys);
};

class DocumentBuilder {
public:
    Node& op(const char* type, std::vector<Node*> inputs = {}, const char* name = "");
    // A page holding the trees of roots, left to right, in bands of at most 80 columns.
    void page(const char* title, std::vector<Node*> roots);
    // Relinks and checks the document: every operator valid and every script compiled;
    // false with the first problem in error.
    bool finish(std::string& error);

private:
    int depth(const Node& n, const Node& root) const;
    int width(const Node& n, const Node& root) const;
    bool global_use(const Node& n, const Node& root) const;
    void place(OperatorPage& page, Node& n, const Node& root, int x, int y);

    std::deque<Node> nodes_;
    std::string error_;
};

// A demo-writing tool's main: `tool OUT.opg` builds the document with `build` in a headless
// session, checks it and saves it; the exit status, with the reason on stderr.
int write_demo(int argc, char** argv, const char* tool, const std::function<void(DocumentBuilder&)>& build);
