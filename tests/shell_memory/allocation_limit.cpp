// Under AddressSanitizer a single allocation above 48 MB fails (malloc gives
// null) instead of being made: the tests see a pair whose whole composed
// picture is too large for the memory at hand, its eyes being made.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=48:allocator_may_return_null=1"; }
