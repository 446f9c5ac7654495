# Path engine: edge graph, crossings, winding and classification.
list(APPEND ENGINE_SOURCES
)
