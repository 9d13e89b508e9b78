/* Preloaded (LD_PRELOAD) into every process of the sanitizer test run: keeps
 * Mesa's DRI driver (a library under a "dri/" folder) mapped until the process
 * ends. Mesa unloads the driver when the EGL display or the X connection
 * closes, while blocks the driver allocated are still held by its globals;
 * once it is unmapped the leak checker can neither see those references nor
 * name the code that made the blocks. Every other dlclose() goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

int dlclose(void* handle)
{
    static int (*realDlclose)(void*) = NULL;
    struct link_map* map = NULL;
    if (realDlclose == NULL)
        realDlclose = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    if (handle != NULL && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != NULL
        && map->l_name != NULL && strstr(map->l_name, "/dri/") != NULL)
        return 0;
    return realDlclose(handle);
}
