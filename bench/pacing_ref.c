/* The reference for the pacing row: a minimal C program that opens a 320 x 240 window,
 * and draws empty frames (clear, events, finish, swap) at 60 per second, sleeping to each
 * frame's deadline with an absolute-time sleep. After 10 frames to settle it measures 300
 * frames and prints "<wall seconds> <CPU seconds>". */
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <errno.h>
#include <stdio.h>
#include <sys/resource.h>
#include <time.h>

static double cpu_seconds(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(void) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (!info) return 1;
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
    if (!SDL_SetVideoMode(320, 240, info->vfmt->BitsPerPixel, SDL_OPENGL)) return 1;
    const long long period = 1000000000LL / 60;
    long long deadline = now_ns();
    long long t0 = 0;
    double c0 = 0;
    for (int i = 0; i < 310; ++i) {
        if (i == 10) {
            t0 = now_ns();
            c0 = cpu_seconds();
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        glFinish();
        SDL_GL_SwapBuffers();
        deadline += period;
        struct timespec t = {(time_t)(deadline / 1000000000LL), (long)(deadline % 1000000000LL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) == EINTR) {
        }
    }
    printf("%.6f %.6f\n", (now_ns() - t0) / 1e9, cpu_seconds() - c0);
    SDL_Quit();
    return 0;
}
