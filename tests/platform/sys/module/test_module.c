/* Loaded by the dynamic-library tests. */
int ClientNotify(void* engine, int reserved, const char* event, const char* data) {
    (void)engine; (void)event; (void)data;
    return 41 + reserved;
}
