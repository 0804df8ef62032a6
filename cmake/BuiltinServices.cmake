# Build-time values of services 1 and 2. A site builds with its own gateways, for example
#   cmake -S . -B build -DCORVANE_SERVICE1_IP=snpp.example.org -DCORVANE_SERVICE2_IP=snpp2.example.org

set(CORVANE_SERVICE1_NAME "CORVANE" CACHE STRING "Name of paging service 1 (at most 20 characters)")
set(CORVANE_SERVICE1_IP "localhost" CACHE STRING "Address text of service 1: host[,login id[,login password]]")
set(CORVANE_SERVICE1_ALTIP "" CACHE STRING "Alternate address text of service 1 (empty: none)")
set(CORVANE_SERVICE1_PORT "444" CACHE STRING "TCP port of service 1")
set(CORVANE_SERVICE2_NAME "CORVANE -ENCRY" CACHE STRING "Name of paging service 2; must end in ' -ENCRY'")
set(CORVANE_SERVICE2_IP "localhost" CACHE STRING "Address text of service 2: host[,login id[,login password]]")
set(CORVANE_SERVICE2_ALTIP "" CACHE STRING "Alternate address text of service 2 (empty: none)")
set(CORVANE_SERVICE2_PORT "444" CACHE STRING "TCP port of service 2")
foreach(n 1 2)
    set(CORVANE_SERVICE${n}_MAXCHARS "999" CACHE STRING
        "Most characters of a message that go to service ${n}; the rest is cut off (1 to 999)")
    set(CORVANE_SERVICE${n}_SPLITCHARS "999" CACHE STRING
        "Characters per PAGE transaction for service ${n} (1 to 999, at most MAXCHARS)")
    option(CORVANE_SERVICE${n}_REVERSE "Page the chunks of a long message to service ${n} last chunk first" OFF)
    set(CORVANE_SERVICE${n}_BEFORE_PAGE "" CACHE STRING
        "A command line sent to service ${n} before every PAGE, for example 'SITE JQUEUE YES' (empty: none)")
    option(CORVANE_SERVICE${n}_TLS "Page service ${n} over TLS, its certificate checked" OFF)
    set(CORVANE_SERVICE${n}_TLS_TRUST "" CACHE STRING
        "PEM file of the authorities service ${n}'s certificate must come from (empty: the system's trust store)")
    set(CORVANE_SERVICE${n}_TLS_NAME "" CACHE STRING
        "The name service ${n}'s certificate must carry (empty: the host of its address)")
    set(CORVANE_SERVICE${n}_TLS_CERTIFICATE "" CACHE STRING
        "The client certificate (PEM) to show service ${n} (empty: none)")
    set(CORVANE_SERVICE${n}_TLS_KEY "" CACHE STRING "The private key (PEM) of that client certificate")
    set(CORVANE_SERVICE${n}_PAGERS_PER_TRANSACTION "1" CACHE STRING
        "PAGE commands before one MESS and SEND when a group goes to service ${n} (1 to 999; 1: one transaction each)")
    option(CORVANE_SERVICE${n}_PIPELINING "Send each transaction's lines to service ${n} in one write" OFF)
endforeach()

function(corvane_check_service_text var limit)
    set(value "${${var}}")
    string(LENGTH "${value}" length)
    if(length GREATER limit)
        message(FATAL_ERROR "${var} is ${length} characters long; at most ${limit} are allowed: '${value}'")
    endif()
    if(value MATCHES "[\"\\\\]" OR value MATCHES "[\r\n]")
        message(FATAL_ERROR "${var} must not contain quotes, backslashes or line breaks: '${value}'")
    endif()
    if(NOT value MATCHES "^[ -~]*$")
        message(FATAL_ERROR "${var} must be plain printable ASCII: '${value}'")
    endif()
endfunction()

foreach(n 1 2)
    corvane_check_service_text(CORVANE_SERVICE${n}_NAME 20)
    corvane_check_service_text(CORVANE_SERVICE${n}_IP 60)
    corvane_check_service_text(CORVANE_SERVICE${n}_ALTIP 60)
    if(NOT CORVANE_SERVICE${n}_PORT MATCHES "^[0-9]+$" OR CORVANE_SERVICE${n}_PORT GREATER 65535
       OR CORVANE_SERVICE${n}_PORT LESS 1)
        message(FATAL_ERROR "CORVANE_SERVICE${n}_PORT must be a port number from 1 to 65535: '${CORVANE_SERVICE${n}_PORT}'")
    endif()
    corvane_check_service_text(CORVANE_SERVICE${n}_BEFORE_PAGE 120)
    foreach(part TLS_TRUST TLS_NAME TLS_CERTIFICATE TLS_KEY)
        corvane_check_service_text(CORVANE_SERVICE${n}_${part} 4096)
    endforeach()
    set(certificate "${CORVANE_SERVICE${n}_TLS_CERTIFICATE}")
    set(key "${CORVANE_SERVICE${n}_TLS_KEY}")
    if((certificate STREQUAL "" AND NOT key STREQUAL "") OR (key STREQUAL "" AND NOT certificate STREQUAL ""))
        message(FATAL_ERROR "CORVANE_SERVICE${n}_TLS_CERTIFICATE and CORVANE_SERVICE${n}_TLS_KEY go together")
    endif()
    foreach(limit MAXCHARS SPLITCHARS PAGERS_PER_TRANSACTION)
        set(value "${CORVANE_SERVICE${n}_${limit}}")
        if(NOT value MATCHES "^[0-9]+$" OR value GREATER 999 OR value LESS 1)
            message(FATAL_ERROR "CORVANE_SERVICE${n}_${limit} must be a number from 1 to 999: '${value}'")
        endif()
    endforeach()
    if(CORVANE_SERVICE${n}_SPLITCHARS GREATER CORVANE_SERVICE${n}_MAXCHARS)
        message(FATAL_ERROR "CORVANE_SERVICE${n}_SPLITCHARS (${CORVANE_SERVICE${n}_SPLITCHARS}) must not be "
                            "greater than CORVANE_SERVICE${n}_MAXCHARS (${CORVANE_SERVICE${n}_MAXCHARS})")
    endif()
endforeach()
if(NOT CORVANE_SERVICE2_NAME MATCHES " -ENCRY$")
    message(FATAL_ERROR "CORVANE_SERVICE2_NAME must end in ' -ENCRY' (service 2 takes the encrypted form): '${CORVANE_SERVICE2_NAME}'")
endif()

# corvane_builtin_services(<target> <prefix>): a small library holding the values of the cache
# variables <prefix>1_NAME ... <prefix>2_PORT. Every program links exactly one such library.
# A test build may give a port as ENV:<variable>: the program then takes that service's port from
# the environment variable when it starts, so that its tests can page servers listening on ports
# the system handed out. Installed programs never do this.
function(corvane_builtin_services target prefix)
    set(SERVICES_PREAMBLE "")
    foreach(n 1 2)
        foreach(part NAME IP ALTIP PORT BEFORE_PAGE TLS_TRUST TLS_NAME TLS_CERTIFICATE TLS_KEY)
            set(SERVICE${n}_${part} "${${prefix}${n}_${part}}")
        endforeach()
        if(SERVICE${n}_PORT MATCHES "^ENV:([A-Z0-9_]+)$")
            set(SERVICE${n}_PORT "portFromEnvironment(\"${CMAKE_MATCH_1}\")")
            set(SERVICES_PREAMBLE [=[
#include <cstdlib>

namespace {

// The port a test handed over; 0 (no connection) when it gave none.
int portFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::atoi(value) : 0;
}

} // namespace
]=])
        endif()
        # Values a caller leaves unset take the defaults of a plain build.
        foreach(part_default MAXCHARS:999 SPLITCHARS:999 PAGERS_PER_TRANSACTION:1)
            string(REPLACE ":" ";" pd "${part_default}")
            list(GET pd 0 part)
            list(GET pd 1 default)
            set(SERVICE${n}_${part} "${${prefix}${n}_${part}}")
            if(SERVICE${n}_${part} STREQUAL "")
                set(SERVICE${n}_${part} ${default})
            endif()
        endforeach()
        # Numbers are checked as decimal and pasted into C++, where a leading zero would make
        # 0444 an octal 292: they go in without one.
        foreach(part PORT MAXCHARS SPLITCHARS PAGERS_PER_TRANSACTION)
            if(SERVICE${n}_${part} MATCHES "^[0-9]+$")
                math(EXPR SERVICE${n}_${part} "${SERVICE${n}_${part}}")
            endif()
        endforeach()
        foreach(flag REVERSE TLS PIPELINING)
            if(${prefix}${n}_${flag})
                set(SERVICE${n}_${flag} true)
            else()
                set(SERVICE${n}_${flag} false)
            endif()
        endforeach()
    endforeach()
    set(generated ${CMAKE_BINARY_DIR}/generated/${target}.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/builtinServices.cpp.in ${generated} @ONLY)
    add_library(${target} STATIC ${generated})
    target_link_libraries(${target} PUBLIC corvane_config)
endfunction()

# corvane_page_for_services(<target> <prefix> <dir>): corvane-page built with the services of the
# cache-style variables <prefix>1_NAME ... <prefix>2_PORT, as <build>/<dir>/corvane-page; for tests
# and benchmarks that need it to page servers of their own.
function(corvane_page_for_services target prefix dir)
    corvane_builtin_services(${target}_services ${prefix})
    add_executable(${target} ${PROJECT_SOURCE_DIR}/src/app/corvanePage.cpp
                             ${PROJECT_SOURCE_DIR}/src/app/programs/pageProgram.cpp)
    target_link_libraries(${target} PRIVATE corvane_cli corvane_core ${target}_services)
    # Such a build pages only the servers its test gives it: a site's /etc/corvane/services.ini on the
    # machine must not point it elsewhere.
    target_compile_definitions(${target} PRIVATE CORVANE_SYSTEM_SERVICES_FILE="" CORVANE_SYSTEM_CONTACTS_FILE="")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${dir}
                                               OUTPUT_NAME corvane-page)
endfunction()
