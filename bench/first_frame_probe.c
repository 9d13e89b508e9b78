/* Start-up probe, loaded with LD_PRELOAD into the program being measured
 * (the modeler or the floor program), so the product needs no test hook.
 *
 * It wraps glXSwapBuffers. At the first swap it calls the real one, waits with
 * XSync until the X server has taken the frame, writes CLOCK_MONOTONIC in
 * nanoseconds as decimal text to the file named by FIRST_FRAME_FILE, and ends
 * the process with _exit(0). The parent, which read the same clock just before
 * it started the program, gets the time from exec to the first frame on the
 * screen, and the peak resident set up to that frame from wait4's ru_maxrss.
 */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    static void (*real)(Display*, GLXDrawable) = NULL;
    if (real == NULL)
        real = (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
    if (real == NULL)
        _exit(3);
    real(display, drawable);
    XSync(display, False);

    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = getenv("FIRST_FRAME_FILE");
    if (path != NULL) {
        char text[32];
        const int length = snprintf(text, sizeof text, "%lld\n",
                                    (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, text, (size_t)length) != length)
            _exit(4);
        close(fd);
    }
    _exit(0);
}
