// The benchmark's sink in Go's standard library: every request's body is read to its end and
// discarded, and only then answered with the given reply. Over plain HTTP it is the sink of
// the plain rows; with a certificate it serves HTTPS, offering HTTP/2 and HTTP/1.1.
//
//	go_sink REPLY [CERT KEY]
//
// Listens on a free 127.0.0.1 port (GO_SINK_ADDRESS, say 10.0.0.2:0, names another) and prints
// it as "port N" once it accepts connections; serves until killed. Standard library only, so
// it builds without any network.
package main

import (
	"fmt"
	"io"
	"net"
	"net/http"
	"os"
)

// main serves the sink on a free port until the process is killed.
func main() {
	if len(os.Args) != 2 && len(os.Args) != 4 {
		fmt.Fprintln(os.Stderr, "usage: go_sink REPLY [CERT KEY]")
		os.Exit(2)
	}
	reply := []byte(os.Args[1])
	// GO_SINK_ADDRESS moves the sink off 127.0.0.1 (the latency rows' far namespace).
	address := "127.0.0.1:0"
	if value := os.Getenv("GO_SINK_ADDRESS"); value != "" {
		address = value
	}
	listener, err := net.Listen("tcp", address)
	if err != nil {
		fmt.Fprintln(os.Stderr, "go_sink:", err)
		os.Exit(1)
	}
	server := &http.Server{Handler: http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		if _, err := io.Copy(io.Discard, r.Body); err != nil {
			return
		}
		w.Header().Set("Content-Type", "application/json")
		w.Write(reply)
	})}
	fmt.Printf("port %d\n", listener.Addr().(*net.TCPAddr).Port)
	os.Stdout.Sync()
	if len(os.Args) == 4 {
		err = server.ServeTLS(listener, os.Args[2], os.Args[3])
	} else {
		err = server.Serve(listener)
	}
	fmt.Fprintln(os.Stderr, "go_sink:", err)
	os.Exit(1)
}
