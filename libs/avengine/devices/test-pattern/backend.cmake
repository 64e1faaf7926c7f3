# Always built: it needs nothing but the standard library.
target_sources(avengine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TestPatternBackend.cpp)
list(APPEND AVENGINE_BACKENDS createTestPatternBackend)
