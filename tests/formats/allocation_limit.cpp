// Under AddressSanitizer one allocation above 512 MB ends the test run: a
// reader that believes a small damaged file's claims fails its test even
// where it would give no image in the end. No test here needs that much.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=512"; }
