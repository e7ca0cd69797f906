// The door of the API. Inside the layer an error is a value or an exception;
// every exported function runs its body through atTheDoor, so that whatever
// escapes it (memory exhausted inside Qt or the standard library, a fault of
// the layer's own) becomes the value the platform returns for a failure
// (FALSE, NULL, -1) and nothing is thrown across the API.
#pragma once

namespace pelmar {

template <typename Result, typename Body> Result atTheDoor(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// For a function that returns nothing: an exception ends the body, and the
// call returns as if it had done its work.
template <typename Body> void atTheDoor(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

} // namespace pelmar
