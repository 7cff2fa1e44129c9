// A second HTTPS sink for the benchmark, offering HTTP/2 and HTTP/1.1 through the standard
// library's server: every request's body is read and discarded, then answered with the
// success reply.
//
//	h2_sink CERT KEY REPLY
//
// Listens on a free 127.0.0.1 port and prints it as "port N" once it accepts connections;
// serves until killed. Standard library only, so it builds without any network.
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
	if len(os.Args) != 4 {
		fmt.Fprintln(os.Stderr, "usage: h2_sink CERT KEY REPLY")
		os.Exit(2)
	}
	cert, key, reply := os.Args[1], os.Args[2], []byte(os.Args[3])
	listener, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		fmt.Fprintln(os.Stderr, "h2_sink:", err)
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
	fmt.Fprintln(os.Stderr, "h2_sink:", server.ServeTLS(listener, cert, key))
	os.Exit(1)
}
