// A seam that a layer needs and nobody installed is a fault in the program's start-up (its
// session never started the layer that provides it), not a state to carry on from: debug
// builds stop at the first use with the seam's name; release builds take the fallback the
// caller gives for a null hook.
#pragma once
#include <cstdio>
#include <cstdlib>

template <class Hook>
Hook needed_hook(Hook hook, [[maybe_unused]] const char* what) {
#ifndef NDEBUG
    if (!hook) {
        std::fprintf(stderr, "corvane: %s was never installed (the session did not start its layer)\n", what);
        std::abort();
    }
#endif
    return hook;
}
