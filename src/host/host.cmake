# The exported entry points and the host interfaces behind them.
list(APPEND HOST_SOURCES
    host/exports.cpp
)
