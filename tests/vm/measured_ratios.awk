# The boots of run_vm_cases.sh against each other: fields boot, accesses/s,
# accesses per byte, ioctls per byte, guest CPU µs per byte, seconds.
$1 == "direct" { direct_cpu = $5; direct_accesses = $3 }
$1 == "ppdev" { ppdev_cpu = $5; ppdev_accesses = $3 }
END {
    if (direct_cpu && ppdev_cpu)
        printf "\nThrough the guest kernel's ppdev a ROM byte takes %.2f times the port accesses of `direct` (the kernel writes the control register for PPDATADIR, and again for the PPWCONTROL that follows it) and %.2f times its guest CPU time.\n", ppdev_accesses / direct_accesses, ppdev_cpu / direct_cpu
}
