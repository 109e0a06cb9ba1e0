#ifndef CVSINGLETON_H
#define CVSINGLETON_H

// The one object of T in the program, created without a parent on first use and kept until
// the process ends.
template <class T>
class CVSingleton
{
public:
    static T *instance()
    {
        if (!m_instance)
            m_instance = new T();
        return m_instance;
    }

private:
    static T *m_instance;
};

template <class T>
T *CVSingleton<T>::m_instance = nullptr;

#endif
