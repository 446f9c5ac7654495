# Vectors, dictionaries, unique names, observers and progress.
list(APPEND FRAMEWORK_SOURCES
    framework/containers/vector.cpp
    framework/containers/dict.cpp
    framework/containers/unique_name.cpp
    framework/containers/element_name.cpp
    framework/containers/observable.cpp
    framework/containers/progress.cpp
)
