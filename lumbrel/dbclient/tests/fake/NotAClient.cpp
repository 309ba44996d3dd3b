// A library named like the client library that exports none of its entry
// points: loading it must fail at binding.
extern "C" int not_a_client_library()
{
    return 1;
}
