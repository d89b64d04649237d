/*
 * Asks the dynamic loader which module holds an address and strips the file name from its path, so
 * "libx.so" gives "." and "/libx.so" gives "/".
 */
#include "engine/module_folder.h"

#include <dlfcn.h>

std::string module_folder_of(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return {};
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
