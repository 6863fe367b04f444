// The edge between the platform's C API and its C++ inside.
#pragma once

#include <new>

#include "base/thread_core.h"
#include "pl/dos.h"

namespace pl::dos {

// Runs the body of a public call: a killed caller unwinds here (the one exception meant to
// cross the API, caught by the thread wrapper); any other failure becomes a result code.
template <class Body>
APIRET api_call(Body&& body) {
  pl::checkpoint();
  try {
    return body();
  } catch (const pl::KillUnwind&) {
    throw;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

}  // namespace pl::dos
