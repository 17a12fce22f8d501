// A loadable module that lacks the entry function a plugin module must export.
extern "C" int NotTheEntryFunction(int x) {
    return x + 1;
}
