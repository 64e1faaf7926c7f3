// A dependency of the loading tests' library; which copy was loaded shows in its identity.
extern "C" __declspec(dllexport) const char* testDependencyIdentity() {
    return TEST_DEPENDENCY_IDENTITY;
}
