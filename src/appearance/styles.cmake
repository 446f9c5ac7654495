# Saved styles: their parts, copies, preview swatches and applying one to an
# element.
list(APPEND ENGINE_SOURCES
    appearance/style.cpp
    appearance/style_preview.cpp
    appearance/style_apply.cpp
)
