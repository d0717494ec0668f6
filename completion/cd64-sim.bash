# bash completion for cd64-sim                             -*- shell-script -*-
#
#   cd64-sim init DIR [--cart-bytes N]
#   cd64-sim serve DIR PATH [--once] [--idle-seconds N]
#   cd64-sim show DIR
#   cd64-sim --help | --version

_cd64_sim()
{
    local cur prev words cword
    _init_completion || return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'init serve show --help --version' -- "$cur"))
        return
    fi
    case $prev in
        --cart-bytes | --idle-seconds) return ;; # a number
    esac

    # How many operands the subcommand takes before its options, and which.
    local operands options
    case ${words[1]} in
        init) operands=1 options='--cart-bytes' ;;
        serve) operands=2 options='--once --idle-seconds' ;;
        show) operands=1 options='' ;;
        *) return ;;
    esac
    if ((cword == 2)); then
        _filedir -d # the device's folder
    elif ((cword <= operands + 1)); then
        _filedir # the socket serve listens on
    else
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
} &&
    complete -F _cd64_sim cd64-sim

# ex: filetype=sh
