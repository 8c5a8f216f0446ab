/*
 * Keeps a map from class name to factory, through which stored data makes objects by their class
 * name.
 */
#include "platform/core/ClassRegistry.h"

#include "platform/core/Persistent.h"

#include <map>

namespace {
std::map<std::string, TPersistentFactory>& Registry() {
    // Built on first use, so registrations made during static initialisation in other files find
    // it ready.
    static std::map<std::string, TPersistentFactory> registry;
    return registry;
}
} // namespace

void RegisterClass(const std::string& className, TPersistentFactory factory) {
    // Registering a name again replaces its factory.
    Registry()[className] = std::move(factory);
}

void UnregisterClass(const std::string& className) { Registry().erase(className); }

std::unique_ptr<TPersistent> CreateRegisteredClass(const std::string& className) {
    auto found = Registry().find(className);
    return found == Registry().end() ? nullptr : found->second();
}

bool IsClassRegistered(const std::string& className) {
    return Registry().count(className) != 0;
}
