# The look registry. Looks themselves come with their own topic, in appearance/.
list(APPEND ENGINE_SOURCES
    document/look/look_dict.cpp
)
