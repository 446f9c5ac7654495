# Tests of this topic: larkspire_add_test(<target> LABEL <subsystem> SOURCES ...).
