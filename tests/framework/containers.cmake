# Vectors, dictionaries, unique names, observers and progress.
larkspire_add_test(framework_containers_test LABEL framework BASE framework SOURCES
    framework/vector_test.cpp
    framework/dict_test.cpp
    framework/unique_name_test.cpp
    framework/element_name_test.cpp
    framework/observable_test.cpp
    framework/progress_test.cpp
)
# The look registry lives with the looks, above the framework.
larkspire_add_test(appearance_look_dict_test LABEL appearance SOURCES
    document/look/look_dict_test.cpp
)
