# Vectors, dictionaries, unique names, observers and progress.
list(APPEND FRAMEWORK_SOURCES
    framework/vector.cpp
    framework/dict.cpp
    framework/unique_name.cpp
    framework/element_name.cpp
    framework/observable.cpp
    framework/progress.cpp
)
