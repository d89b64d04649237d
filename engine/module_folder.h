// Finds the folder of the loaded library that holds a given code address, so that the engine files can be
// found beside the core library wherever the host put it.
#pragma once

#include <string>

// The folder of the module containing address (no trailing '/'); empty when the address lies in no module.
std::string module_folder_of(const void* address);
