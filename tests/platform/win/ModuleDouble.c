/* A library for the loader's tests: it says which build of it was loaded. */
int ModuleOrigin(void) { return MODULE_ORIGIN; }
