// Every test program runs in one session, stopped after its last test, as the programs run
// in theirs; before each test the session starts again (its state fresh, its hooks
// installed), so that the tests pass in any order in one process. A program gets the
// session of the layers it links (TEST_SESSION names them): a test of a low layer does not
// lean on a higher one.
#include <gtest/gtest.h>

#if TEST_SESSION_LAYERS >= 2
#include "document/document_lifecycle.h"
#include "script/script_lifecycle.h"
#endif
#if TEST_SESSION_LAYERS >= 3
#include "operators/operators_lifecycle.h"
#endif
#if TEST_SESSION_LAYERS >= 4
#include "export/headless_session.h"
#endif
#if TEST_SESSION_LAYERS >= 5
#include "app/editor_session.h"
#endif
#if TEST_SESSION_LAYERS == 1
#include "music/music_lifecycle.h"
#endif

namespace {

// 1: music; 2: document and script; 3: and the operators; 4: the headless session; 5: the
// editor's (tests bring their own devices).
#if TEST_SESSION_LAYERS == 1
void start() { music_layer_start(); }
void stop() { music_layer_stop(); }
#elif TEST_SESSION_LAYERS <= 3
void start() {
    document_layer_start();
    script_layer_start();
#if TEST_SESSION_LAYERS == 3
    operators_layer_start();
#endif
}
void stop() {
#if TEST_SESSION_LAYERS == 3
    operators_layer_stop();
#endif
    script_layer_stop();
    document_layer_stop();
}
#elif TEST_SESSION_LAYERS == 4
void start() { headless_session_start(); }
void stop() { headless_session_stop(); }
#else
void start() { editor_session_start(); }
void stop() { editor_session_stop(); }
#endif

class Session : public ::testing::Environment {
public:
    void TearDown() override { stop(); }
};

class FreshStart : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { start(); }
};

const bool installed = [] {
    ::testing::AddGlobalTestEnvironment(new Session);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    return true;
}();

}  // namespace
