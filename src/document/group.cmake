# Groups: elements that move, clone, hide and composite as one.
list(APPEND ENGINE_SOURCES
    document/group.cpp
)
