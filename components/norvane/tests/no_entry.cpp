// Named like the decoder component but without its entry point: the viewer must treat the
// file as one nothing can decode.
extern "C" __attribute__((visibility("default"))) int norvane_other_export() { return 1; }
