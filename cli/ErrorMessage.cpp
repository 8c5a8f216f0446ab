/*
 * Turns the exception being handled into the message shown to the user, with fixed text for memory
 * exhaustion and unknown types.
 */
#include "cli/ErrorMessage.h"

#include "platform/core/Exceptions.h"

#include <exception>
#include <new>

std::string CurrentErrorMessage() {
    try {
        // Rethrows the exception in flight, so call this only inside a catch block; with none
        // active, std::terminate is called.
        throw;
    } catch (const Exception& error) {
        return error.Message();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}
