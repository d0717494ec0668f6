# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for cd64-sim                             -*- shell-script -*-
#
# What each subcommand takes comes from the program's own usage, a line for
# each ("usage: cd64-sim init DIR [--cart-bytes N]"): its operands in
# capitals, then its options, each with the argument it takes, if any. DIR
# is completed with folder names, FILE and PATH with file names, anything
# else (a number, serve's socket MODE) with nothing.

# The usage lines of program $1, each from its subcommand on.
_cd64_sim_usage()
{
    "$1" --help 2>/dev/null | sed -n 's/^.*cd64-sim \([a-z][a-z-]*\) /\1 /p'
}

# Completes the current word as an argument of kind $1.
_cd64_sim_argument()
{
    case $1 in
        DIR) _filedir -d ;;
        FILE | PATH) _filedir ;;
    esac
}

_cd64_sim()
{
    local cur prev words cword
    _init_completion || return

    local usage subcommand line
    usage=$(_cd64_sim_usage "$1")
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$(cut -d ' ' -f 1 <<<"$usage") --help --version" -- "$cur"))
        return
    fi
    while read -r subcommand line; do
        [[ $subcommand == "${words[1]}" ]] && break
    done <<<"$usage"
    [[ $subcommand == "${words[1]}" ]] || return

    # DIR PATH [--once] [--idle-seconds N] [--mode MODE]: operands, options, and the
    # argument the option just typed takes.
    local -a operands=() options=()
    local token argument="" after_prev=""
    for token in ${line//[][|]/ }; do
        if [[ $token == --* ]]; then
            options+=("$token")
        elif [[ $token == +([A-Z]) ]]; then
            ((${#options[@]})) || operands+=("$token")
            [[ $after_prev ]] && argument=$token
        else
            break # the description
        fi
        after_prev=""
        [[ $token == --* && $token == "$prev" ]] && after_prev=1
    done

    if [[ $argument ]]; then
        _cd64_sim_argument "$argument"
        return
    fi
    if ((cword - 2 < ${#operands[@]})); then
        _cd64_sim_argument "${operands[cword - 2]}"
    else
        COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
    fi
} &&
    complete -F _cd64_sim cd64-sim

# ex: filetype=sh
