# test table: two objects, a forward reference, an array and two connections
ID = "TEST_TABLE"
a = TestNode("first")
b = TestNodeX3("second")
a.value = 12
a.count = -5          # saved from version 14 on
a.target = b
b.label = "hello world"
b.list = { a , b }
connect(a.out, b.in)
connect(b.Signal3, a.in)
