# What walks and renders the tree: the render record, the renderer, the
# element render pipeline, the root's and the masters' frame drawing.
list(APPEND ENGINE_SOURCES
    document/render/render_params.cpp
    document/render/renderer.cpp
    document/render/element_render.cpp
    document/render/root_render.cpp
    document/render/master_render.cpp
)
