/* Preloaded (LD_PRELOAD) into a packed program by fonts.sh: the font library's engine
 * start reports that it ran out of memory, so the font library's own start-up fails
 * exactly as it would on a machine without memory for it. Nothing else changes. */
int FT_Init_FreeType(void** library) {
    *library = 0;
    return 0x40; /* the engine's "out of memory" error code */
}
