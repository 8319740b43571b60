// Under AddressSanitizer a single allocation above 512 MB fails (malloc gives
// null) instead of being made: the batch tests see a picture too large for the
// memory at hand without using that memory.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=512:allocator_may_return_null=1"; }
