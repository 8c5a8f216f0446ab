#pragma once
// The class registry: stored data names classes, and the registry makes objects by name.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TPersistent;

using TPersistentFactory = std::function<std::unique_ptr<TPersistent>()>;

void RegisterClass(const std::string& className, TPersistentFactory factory);
void UnregisterClass(const std::string& className);
// Null when the name is not registered.
std::unique_ptr<TPersistent> CreateRegisteredClass(const std::string& className);
bool IsClassRegistered(const std::string& className);
