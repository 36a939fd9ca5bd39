// A library of the statistics component's name without its system text.
extern "C" __attribute__((visibility("default"))) int StartStat() { return 0; }
