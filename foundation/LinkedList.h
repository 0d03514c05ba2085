#pragma once

// A doubly linked list that owns its nodes (not what their values point to).
template <typename T>
class LinkedList
{
public:
    struct Node
    {
        T value;
        Node* previous;
        Node* next;
    };

    int count;
    Node* head;

    LinkedList() : count(0), head(nullptr) {}
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    // Frees every node from head on.
    virtual ~LinkedList()
    {
        Node* node = head;
        while (node != nullptr)
        {
            Node* next = node->next;
            delete node;
            node = next;
        }
    }

    // Appends a node holding value after the last node.
    void add(const T& value)
    {
        Node* node = new Node{value, nullptr, nullptr};
        if (head == nullptr)
        {
            head = node;
        }
        else
        {
            Node* last = head;
            while (last->next != nullptr)
                last = last->next;
            last->next = node;
            node->previous = last;
        }
        ++count;
    }
};
