# What walks and renders the tree: the render record, the renderer, the
# element render pipeline and the root's frame drawing.
list(APPEND ENGINE_SOURCES
    document/render/render_params.cpp
    document/render/renderer.cpp
    document/render/element_render.cpp
    document/render/root_render.cpp
)
