// The statistics component as the feedback dialog sees it: only its system text.
extern "C" __attribute__((visibility("default"))) const char16_t* GetOsVersion() {
    return u"Teststation 7 (测试) \U0001F600";
}
