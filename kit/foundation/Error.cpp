/*
 * Turns named failures into thrown NamedException values, and installs a terminate handler that
 * prints the pending exception to standard error in one of four message shapes before aborting.
 */
#include "kit/foundation/Error.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace kit {

void raise(std::string name, std::string reason)
{
    throw NamedException(std::move(name), std::move(reason));
}

namespace {

[[noreturn]] void reportAndAbort()
{
    // std::current_exception is empty when terminate was called directly rather than by an
    // escaping exception, so that case gets its own message instead of a rethrow.
    if (auto pending = std::current_exception()) {
        try {
            // Rethrowing is the only way to learn the pending exception's type; NamedException is
            // caught before its std::exception base so its own name and reason are printed.
            std::rethrow_exception(pending);
        } catch (const NamedException& e) {
            std::fprintf(stderr, "*** Terminating app due to uncaught exception '%s', reason: '%s'\n", e.name().c_str(),
                         e.reason().c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "*** Terminating app due to uncaught exception '%s', reason: '%s'\n", typeid(e).name(),
                         e.what());
        } catch (...) {
            std::fprintf(stderr, "*** Terminating app due to uncaught exception of unknown type\n");
        }
    } else {
        std::fprintf(stderr, "*** Terminating app: std::terminate called without an exception\n");
    }
    // abort ends the process without flushing stdio, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

} // namespace

void installTerminateHandler()
{
    std::set_terminate(reportAndAbort);
}

} // namespace kit
