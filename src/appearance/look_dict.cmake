# The look registry. Looks themselves come with their own topic.
list(APPEND ENGINE_SOURCES
    appearance/look_dict.cpp
)
